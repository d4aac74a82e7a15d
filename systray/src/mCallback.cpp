#include "mCallback.h"

#include "SysTrayObject.h"

namespace nwsystray {

mCallback::mCallback(SysTray* target) : QObject(target), m_target(target) {}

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
