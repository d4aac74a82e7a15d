#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel placeholder(QStringLiteral("Flowtally"));
    placeholder.setWindowTitle(QStringLiteral("Bandwidth Information"));
    placeholder.show();
    return app.exec();
}
