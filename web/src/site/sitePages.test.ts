import { existsSync } from "node:fs";
import { describe, expect, it } from "vitest";
import {
  defaultSiteSettings,
  readSiteTemplate,
  renderSitePage,
  siteFontFile,
  siteFonts,
  sitePageNames,
  siteSettings,
} from "./sitePages";

const page = (name: (typeof sitePageNames)[number], settings = defaultSiteSettings, base = "/") =>
  new DOMParser().parseFromString(renderSitePage(readSiteTemplate(name), settings, base), "text/html");

describe("settings", () => {
  it("unset or blank settings take the defaults; the public origin stands behind Open", () => {
    expect(siteSettings({})).toEqual(defaultSiteSettings);
    expect(
      siteSettings({ VITE_SUPPORT_ADDRESS: "  ", VITE_PUBLIC_ORIGIN: "https://plan.example.org/" }).webAppAddress,
    ).toBe("https://plan.example.org/");
    expect(
      siteSettings({
        VITE_SUPPORT_ADDRESS: "help@example.org",
        VITE_GREETINGS_ADDRESS: "hi@example.org",
        VITE_WEB_APP_ADDRESS: "https://app.example.org",
        VITE_INSTALLER_URL: "https://files.example.org/setup.msi",
        VITE_PUBLIC_ORIGIN: "https://ignored.example.org",
      }),
    ).toEqual({
      supportAddress: "help@example.org",
      greetingsAddress: "hi@example.org",
      webAppAddress: "https://app.example.org",
      installerUrl: "https://files.example.org/setup.msi",
    });
  });

  it.each([
    ["VITE_SUPPORT_ADDRESS", "a@b.co, c@d.co"],
    ["VITE_SUPPORT_ADDRESS", "Support <a@b.co>"],
    ["VITE_GREETINGS_ADDRESS", "a@b.co\r\nBcc: x@y.co"],
    ["VITE_GREETINGS_ADDRESS", "not an address"],
    ["VITE_WEB_APP_ADDRESS", "javascript:alert(1)"],
    ["VITE_WEB_APP_ADDRESS", "//elsewhere.example"],
    ["VITE_INSTALLER_URL", "ftp://files.example.org/x.msi"],
  ])("%s = %j stops the build", (key, value) => {
    expect(() => siteSettings({ [key]: value })).toThrow(key);
  });
});

describe("pages", () => {
  it.each(sitePageNames.map((name) => [name]))(
    "%s: placeholders filled, back link first, fonts from this origin",
    (name) => {
      const html = renderSitePage(readSiteTemplate(name), defaultSiteSettings);
      expect(html).not.toMatch(/\{\{|\}\}/);
      const doc = page(name);
      expect(doc.documentElement.lang).toBe("en");
      expect(doc.title).toMatch(/^.+ — vantry by coravel co\.$/);
      expect(doc.querySelector("script")).toBeNull();
      const first = doc.querySelector(".wrap")?.firstElementChild as HTMLAnchorElement;
      expect([first.getAttribute("href"), first.textContent]).toEqual(["/", "← Back to vantry"]);
      const style = doc.querySelector("style")?.textContent ?? "";
      const sources = [...style.matchAll(/url\("([^"]+)"\)/g)].map((m) => m[1]);
      expect(sources).toHaveLength(siteFonts.length);
      for (const source of sources)
        expect(source).toMatch(/^\/fonts\/[a-z-]+-latin-(\d00|wght)-(normal|italic)\.woff2$/);
      expect(style).not.toMatch(/@import|https?:/);
      // Links on this origin name only the five pages, the application and the installer.
      const known = [
        "/",
        ...sitePageNames.map((n) => `/${n}`),
        defaultSiteSettings.installerUrl,
        defaultSiteSettings.webAppAddress,
      ];
      for (const a of doc.querySelectorAll("a[href^='/']")) expect(known).toContain(a.getAttribute("href"));
    },
  );

  it("every font file the pages name is there to copy", () => {
    for (const { file } of siteFonts) expect(existsSync(siteFontFile(file))).toBe(true);
  });

  it("the addresses and links come from the settings, escaped", () => {
    const settings = {
      supportAddress: "help+a&b@example.org",
      greetingsAddress: "hi@example.org",
      webAppAddress: "https://app.example.org/?a=1&b=2",
      installerUrl: "https://files.example.org/vantry-setup.msi",
    };
    const support = page("support.html", settings);
    const mail = support.querySelector("a.email") as HTMLAnchorElement;
    expect([mail.getAttribute("href"), mail.textContent]).toEqual([
      "mailto:help+a&b@example.org",
      "help+a&b@example.org",
    ]);
    expect(page("about.html", settings).querySelector("a.email")?.getAttribute("href")).toBe("mailto:hi@example.org");
    for (const name of ["privacy.html", "terms.html"] as const)
      expect(page(name, settings).querySelector("a[href^='mailto:']")?.getAttribute("href")).toBe(
        "mailto:help+a&b@example.org",
      );
    const download = page("download.html", settings);
    const open = [...download.querySelectorAll("a")].find((a) => a.textContent === "Open") as HTMLAnchorElement;
    expect([open.getAttribute("href"), open.target, open.rel]).toEqual([
      "https://app.example.org/?a=1&b=2",
      "_blank",
      "noreferrer",
    ]);
    expect(download.getElementById("win-download")?.getAttribute("href")).toBe(
      "https://files.example.org/vantry-setup.msi",
    );
  });

  it("the foot links of each page", () => {
    const foot = (name: (typeof sitePageNames)[number]) =>
      [...page(name).querySelectorAll(".links a")].map((a) => `${a.textContent} ${a.getAttribute("href")}`);
    expect(foot("about.html")).toEqual([
      "Support /support.html",
      "Privacy Policy /privacy.html",
      "Terms of Service /terms.html",
    ]);
    expect(foot("support.html")).toEqual([
      "About /about.html",
      "Privacy Policy /privacy.html",
      "Terms of Service /terms.html",
    ]);
    expect(foot("download.html")).toEqual([
      "About /about.html",
      "Support /support.html",
      "Privacy Policy /privacy.html",
      "Terms of Service /terms.html",
    ]);
    expect(foot("privacy.html")).toEqual([]);
    expect(foot("terms.html")).toEqual([]);
  });

  it("a site under a sub-path finds its fonts there", () => {
    const style = page("about.html", defaultSiteSettings, "/e2e/").querySelector("style")?.textContent ?? "";
    expect(style).toContain('url("/e2e/fonts/jost-latin-wght-normal.woff2")');
  });
});
