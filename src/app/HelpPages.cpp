/*
 * Joins page paths to the configured server and hands the result to the desktop.
 */
#include "app/HelpPages.h"

#include "data/Settings.h"
#include "platform/Desktop.h"

namespace {

void openOnWebFileServer(const QString& page) {
    // The page brings its own leading slash; the join is plain text.
    Desktop::open(Settings::required(QStringLiteral("WebFileServer")) + page);
}

}  // namespace

void openOnlineHelp() { openOnWebFileServer(QStringLiteral("/help10v3/index.htm")); }

void openUserGuide() { openOnWebFileServer(QStringLiteral("/help10v3/help10v3.pdf")); }

void openMakerSite() { Desktop::open(Settings::required(QStringLiteral("MakerSiteAddress"))); }
