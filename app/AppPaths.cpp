#include "AppPaths.h"

#include "InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace ft {

namespace {

QString withSlash(QString folder)
{
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return folder;
}

} // namespace

QString AppPath()
{
    // Without an application object the folder is unknown; an empty result
    // then leads to the per-user folder rather than to "/".
    const QString folder = QCoreApplication::applicationDirPath();
    return folder.isEmpty() ? folder : withSlash(folder);
}

bool isFolderWritable(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return false;
    }
    // Saving replaces files through a new file beside them, so the folder
    // itself must take a new file, not only the files in it.
    QTemporaryFile probe(withSlash(folder) + QStringLiteral(".flowtally-probe-XXXXXX"));
    return probe.open();
}

QString userDataFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return withSlash(base) + QStringLiteral("flowtally/");
}

QString DataFolderFor(const QString& appPath)
{
    // An installed copy never keeps files beside itself, not even when its
    // folder takes them (as /usr/bin does for root).
    if (!isInstalledCopy(appPath) && isFolderWritable(appPath)) {
        return withSlash(appPath);
    }
    const QString folder = userDataFolder();
    // A folder that cannot be made shows up later as a failed write, which
    // is reported; start-up goes on.
    QDir().mkpath(folder);
    return folder;
}

QString DataFolder()
{
    return DataFolderFor(AppPath());
}

} // namespace ft
