// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "frmInternal.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>

namespace nwsystray {

namespace {

// Window geometry in pixels (the classic layout is given in twips, 15 per pixel).
constexpr int twips(int value)
{
    return value / 15;
}

QPointer<frmInternal>& sharedWindow()
{
    static QPointer<frmInternal> window;
    return window;
}

int& sharedUsers()
{
    static int users = 0;
    return users;
}

} // namespace

frmInternal* frmInternal::acquire()
{
    if (!sharedWindow())
        sharedWindow() = new frmInternal();
    ++sharedUsers();
    return sharedWindow();
}

void frmInternal::release()
{
    if (sharedUsers() > 0 && --sharedUsers() == 0) {
        // An owner may end its SysTray while the application object itself is
        // being torn down, when widgets can no longer be deleted safely; the
        // window then goes with the process.
        if (!QCoreApplication::closingDown())
            delete sharedWindow().data();
    }
}

QIcon frmInternal::defaultIcon()
{
    static const QIcon icon = [] {
        QPixmap pixmap(48, 48);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(30, 60, 110), 2));
        painter.setBrush(QColor(70, 130, 200));
        painter.drawRoundedRect(QRectF(3, 3, 42, 42), 8, 8);
        // Two arrows: down on the left, up on the right.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        QPainterPath down;
        down.addPolygon(QPolygonF({{12, 12}, {20, 12}, {20, 26}, {25, 26}, {16, 37}, {7, 26}, {12, 26}}));
        QPainterPath up;
        up.addPolygon(QPolygonF({{28, 36}, {36, 36}, {36, 22}, {41, 22}, {32, 11}, {23, 22}, {28, 22}}));
        painter.drawPath(down);
        painter.drawPath(up);
        painter.end();
        return QIcon(pixmap);
    }();
    return icon;
}

frmInternal::frmInternal(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmInternal"));
    setWindowTitle(QStringLiteral("About nwSystray"));
    setWindowIcon(defaultIcon());
    setFixedSize(twips(4680), twips(1470));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twips(180), twips(60), twips(4275), twips(735));
    Label1->setWordWrap(true);
    Label1->setText(
        QStringLiteral("nwSysTray 1.0, a tray icon component by the nwSysTray authors, December 2026"));

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setGeometry(twips(1680), twips(960), twips(1215), twips(375));
    cmdOk->setDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &QWidget::hide);

    mPopup = new QMenu(QStringLiteral("Popup"), this);
    mPopup->setObjectName(QStringLiteral("mPopup"));
    QAction* mAbout = mPopup->addAction(QStringLiteral("About"));
    mAbout->setObjectName(QStringLiteral("mAbout"));
    connect(mAbout, &QAction::triggered, this, [this] {
        show();
        raise();
        activateWindow();
    });
}

} // namespace nwsystray
