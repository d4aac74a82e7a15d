#include "DesktopOverlay.h"

#include "WindowHelpers.h"

#include <QLabel>

namespace ft {

frmDesktop::frmDesktop(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    // A tool window has no taskbar entry; without a frame it has no title
    // bar or icon either.
    setObjectName(QStringLiteral("frmDesktop"));
    setFixedSize(312, 213);

    Label1 = new QLabel(QStringLiteral("Label1"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(48, 64, 193, 65);

    SetTransparency(this, 150);
}

} // namespace ft
