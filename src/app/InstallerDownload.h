#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// The new release's installer for Windows, fetched from the web file server and checked before
// anything starts it. The installer and its SHA-256 (as sha256sum writes it) are published below
// the server's address as releases/morvane-setup.exe and releases/morvane-setup.exe.sha256. Both
// come only over https, the server verified against the system's roots and the extra root that
// the setting WebCaFile may name: a checksum read over a plain link would prove nothing.
namespace InstallerDownload {

struct Release {
    QUrl installer;
    QUrl checksum;
};

// The release below `server` (the setting WebFileServer). Raises an Error, in Russian, for an
// empty address and for one that is not https.
Release releaseAt(const QString& server);

// Called while the installer arrives: bytes so far and the whole size (-1 while unknown).
// Returning false cancels the download.
using Progress = std::function<bool(qint64 received, qint64 total)>;

// Downloads `release` into `folder` and checks the installer against the published SHA-256.
// Returns the full path of the checked installer. Any failure raises an Error that says why in
// Russian and leaves no file behind: a cancelled or broken download, a checksum that cannot be
// read or does not match, a server whose certificate does not verify.
QString fetch(const Release& release, const QString& caFile, const QString& folder,
              const Progress& progress);

// The largest installer taken: more is no release of this program.
inline constexpr qint64 kMaxInstallerSize = qint64(512) << 20;

}  // namespace InstallerDownload
