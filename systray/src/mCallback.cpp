#include "mCallback.h"

#include "SysTrayObject.h"

#include <QCoreApplication>

namespace nwsystray {

mCallback* mCallback::instance()
{
    static QPointer<mCallback> module;
    if (!module)
        module = new mCallback(QCoreApplication::instance());
    return module;
}

void mCallback::SetHookTarget(SysTray* target)
{
    instance()->m_target = target;
}

SysTray* mCallback::hookTarget()
{
    return instance()->m_target;
}

bool mCallback::HookWindowProc(QObject* watched, QEvent* event)
{
    if (!m_target)
        return false;
    return m_target->TrayWindowProc(watched, event);
}

bool mCallback::eventFilter(QObject* watched, QEvent* event)
{
    return HookWindowProc(watched, event);
}

} // namespace nwsystray
