// The titles of the static pages, which the help tests look for in Chromium and in the desktop window.
export const pageTitles = {
  "/about.html": "About — vantry by coravel co.",
  "/download.html": "Download — vantry by coravel co.",
  "/support.html": "Support — vantry by coravel co.",
  "/privacy.html": "Privacy Policy — vantry by coravel co.",
  "/terms.html": "Terms of Service — vantry by coravel co.",
};
