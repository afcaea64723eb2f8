#pragma once

// The pages that the help menu, the user menu, the footer and the about box hand to the desktop's
// open action: the online help and the user guide on the web file server, and the maker's site.
// Whether the page opens is not checked: an unreachable server is the browser's concern. A
// setting missing from the installation raises the settings error.
void openOnlineHelp();
void openUserGuide();
void openMakerSite();
