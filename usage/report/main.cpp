// flowtally-report: the usage ledger on the command line.
#include "AppPaths.h"
#include "UsageReport.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    args.removeFirst();
    const bool needsDefault =
        !args.contains(QStringLiteral("--db")) && !args.filter(QStringLiteral("--db=")).size() &&
        !args.contains(QStringLiteral("--help")) && !args.contains(QStringLiteral("--version"));
    // The same folder rules as the program: usage.db lives beside settings.ini.
    const QString defaultDb = needsDefault ? ft::DataFolder() + QStringLiteral("usage.db") : QString();
    return ft::runUsageReport(args, defaultDb, QDate::currentDate(), out, err);
}
