#pragma once

#include <QWidget>

class QLabel;

namespace ft {

// A small borderless, translucent window meant to sit on the desktop. Nothing
// opens it yet; it holds only a placeholder label.
class frmDesktop : public QWidget
{
    Q_OBJECT

public:
    explicit frmDesktop(QWidget* parent = nullptr);

private:
    QLabel* Label1 = nullptr;
};

} // namespace ft
