// Routes the messages of the hooked window to the SysTray that handles them.
// The hook is an event filter the icon installs on its window while it is
// shown; one module per process, and the most recently created SysTray
// receives the messages.
#pragma once

#include <QObject>
#include <QPointer>

namespace nwsystray {

class SysTray;

class mCallback : public QObject
{
    Q_OBJECT
public:
    static mCallback* instance();
    // The module if it exists, without creating it.
    static mCallback* existing();

    static void SetHookTarget(SysTray* target);
    static SysTray* hookTarget();

    // Hands every event of a hooked window to the target's TrayWindowProc and
    // returns its answer (false lets the window handle the event as usual).
    bool HookWindowProc(QObject* watched, QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    // Weak: the owner decides when its SysTray ends, and a target that has
    // gone simply stops the routing.
    QPointer<SysTray> m_target;
};

} // namespace nwsystray
