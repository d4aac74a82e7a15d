#include "mCallback.h"

#include "SysTrayObject.h"

#include <QCoreApplication>

namespace nwsystray {

namespace {

QPointer<mCallback>& sharedModule()
{
    static QPointer<mCallback> module;
    return module;
}

} // namespace

mCallback* mCallback::instance()
{
    if (!sharedModule())
        sharedModule() = new mCallback(QCoreApplication::instance());
    return sharedModule();
}

mCallback* mCallback::existing()
{
    return sharedModule();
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
