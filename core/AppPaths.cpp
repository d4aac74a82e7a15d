// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppPaths.h"

#include "InstallLayout.h"
#include "SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

// An installed copy that was run as a portable one before (or unpacked with
// its settings into a folder that is read-only now) has a settings.ini
// beside it that the program can no longer write. On the first start that
// uses the per-user folder, that file is copied there, so the history goes
// on rather than starting from zero. The original is only read.
void seedFromProgramFolder(const QString& appPath, const QString& folder)
{
    if (appPath.isEmpty()) {
        return;
    }
    const QString source = withSlash(appPath) + QStringLiteral("settings.ini");
    const QString target = folder + QStringLiteral("settings.ini");
    if (QFileInfo::exists(target) || !QFileInfo(source).isFile()) {
        return;
    }
    // A copy that fails leaves no file: the history then starts from zero
    // as it did before, and the next start tries again.
    const FileRead original = readRegularFile(source);
    if (original.state == FileRead::State::Read && writeFileAtomically(target, original.data) == 0) {
        // The original may be read-only; the copy is the user's to write.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

} // namespace

QString AppPath()
{
    // A command without an application object (the report) reads the link
    // the kernel keeps to the running file, as the application object does;
    // an empty result leads to the per-user folder rather than to "/".
    QString folder;
    if (QCoreApplication::instance() != nullptr) {
        folder = QCoreApplication::applicationDirPath();
    } else if (const QString file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
               !file.isEmpty()) {
        folder = QFileInfo(file).path();
    }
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

QString dataFolderFor(const QString& appPath)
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
    seedFromProgramFolder(appPath, folder);
    return folder;
}

QString dataFolder()
{
    return dataFolderFor(AppPath());
}

QString CompanionDataFolderFor(const QString& folder)
{
    if (!folder.isEmpty()) {
        const QFileInfo program(withSlash(folder) + QStringLiteral("flowtally"));
        if (program.isFile() && program.isExecutable() && !isInstalledCopy(folder) &&
            isFolderWritable(folder)) {
            return withSlash(folder);
        }
    }
    return userDataFolder();
}

} // namespace ft
