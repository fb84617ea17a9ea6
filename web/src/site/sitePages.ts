// The five static pages, written into the build with the deployment's addresses. Runs in the build
// (Vite plugin) only; the application never imports it.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";

export const sitePageNames = ["about.html", "download.html", "support.html", "privacy.html", "terms.html"] as const;

export interface SiteSettings {
  supportAddress: string;
  greetingsAddress: string;
  /** Where "Open" on the download page leads: the web application's public address. */
  webAppAddress: string;
  installerUrl: string;
}

// The addresses follow the bundle identifier's domain (co.coravelco.vantry); a deployment sets its own.
export const defaultSiteSettings: SiteSettings = {
  supportAddress: "support@coravelco.co",
  greetingsAddress: "hello@coravelco.co",
  webAppAddress: "/",
  installerUrl: "/downloads/vantry-setup.msi",
};

/** The faces the application's style sheet names (its latin files): the pages draw with the same files. */
export const siteFonts = [
  {
    family: "Playfair Display",
    pkg: "@fontsource-variable/playfair-display",
    file: "playfair-display-latin-wght-normal.woff2",
    weight: "400 900",
    style: "normal",
  },
  {
    family: "Playfair Display",
    pkg: "@fontsource/playfair-display",
    file: "playfair-display-latin-500-italic.woff2",
    weight: "500",
    style: "italic",
  },
  {
    family: "Jost",
    pkg: "@fontsource-variable/jost",
    file: "jost-latin-wght-normal.woff2",
    weight: "100 900",
    style: "normal",
  },
  {
    family: "DM Mono",
    pkg: "@fontsource/dm-mono",
    file: "dm-mono-latin-400-normal.woff2",
    weight: "400",
    style: "normal",
  },
  {
    family: "DM Mono",
    pkg: "@fontsource/dm-mono",
    file: "dm-mono-latin-500-normal.woff2",
    weight: "500",
    style: "normal",
  },
];

const plainAddress = /^[^\s@<>()[\]\\,;:"']+@[^\s@<>()[\]\\,;:"']+\.[^\s@<>()[\]\\,;:"']+$/;

function checkAddress(name: string, value: string): string {
  if (!plainAddress.test(value))
    throw new Error(`${name} must be one plain e-mail address, got ${JSON.stringify(value)}`);
  return value;
}

// An http(s) address or a path on this site; anything else (javascript:, protocol-relative) is refused.
function checkLink(name: string, value: string): string {
  const path = value.startsWith("/") && !value.startsWith("//") && !value.includes("\\");
  let web = false;
  try {
    const url = new URL(value);
    web = (url.protocol === "https:" || url.protocol === "http:") && url.host !== "";
  } catch {
    web = false;
  }
  if (!path && !web)
    throw new Error(`${name} must be an http(s) address or a path beginning with "/", got ${JSON.stringify(value)}`);
  return value;
}

/** The pages' settings from the build's environment; unset or blank ones take their defaults. */
export function siteSettings(env: Record<string, string | undefined>): SiteSettings {
  const read = (key: string) => (env[key] ?? "").trim();
  const publicOrigin = read("VITE_PUBLIC_ORIGIN").replace(/\/+$/, "");
  return {
    supportAddress: checkAddress(
      "VITE_SUPPORT_ADDRESS",
      read("VITE_SUPPORT_ADDRESS") || defaultSiteSettings.supportAddress,
    ),
    greetingsAddress: checkAddress(
      "VITE_GREETINGS_ADDRESS",
      read("VITE_GREETINGS_ADDRESS") || defaultSiteSettings.greetingsAddress,
    ),
    webAppAddress: checkLink(
      "VITE_WEB_APP_ADDRESS",
      read("VITE_WEB_APP_ADDRESS") || (publicOrigin ? `${publicOrigin}/` : defaultSiteSettings.webAppAddress),
    ),
    installerUrl: checkLink("VITE_INSTALLER_URL", read("VITE_INSTALLER_URL") || defaultSiteSettings.installerUrl),
  };
}

const escapeHtml = (text: string) =>
  text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");

export function fontFaces(base: string): string {
  return siteFonts
    .map(
      (f) =>
        `@font-face { font-family: "${f.family}"; font-style: ${f.style}; font-weight: ${f.weight}; font-display: swap; ` +
        `src: url("${base}fonts/${f.file}") format("woff2"); }`,
    )
    .join("\n");
}

/** One page from its template: every {{name}} replaced; a name the settings lack is an error. */
export function renderSitePage(template: string, settings: SiteSettings, base = "/"): string {
  const values: Record<string, string> = {
    fontFaces: fontFaces(base),
    supportAddress: escapeHtml(settings.supportAddress),
    greetingsAddress: escapeHtml(settings.greetingsAddress),
    webAppAddress: escapeHtml(settings.webAppAddress),
    installerUrl: escapeHtml(settings.installerUrl),
  };
  return template.replace(/\{\{(\w+)\}\}/g, (_, name: string) => {
    if (!(name in values)) throw new Error(`unknown page setting {{${name}}}`);
    return values[name];
  });
}

const here = (file: string) => fileURLToPath(new URL(file, import.meta.url));

export function readSiteTemplate(name: (typeof sitePageNames)[number]): string {
  return readFileSync(here(`./${name}`), "utf8");
}

export function siteFontFile(file: string): string {
  const face = siteFonts.find((f) => f.file === file);
  if (!face) throw new Error(`no such site font ${file}`);
  return here(`../../../node_modules/${face.pkg}/files/${file}`);
}

/** Writes the pages and their fonts ("/fonts/…") into the build output. */
export function sitePages(): Plugin {
  let env: Record<string, string> = {};
  let base = "/";
  return {
    name: "vantry-site-pages",
    apply: "build",
    configResolved(config) {
      env = { ...config.env, ...process.env } as Record<string, string>;
      base = config.base.endsWith("/") ? config.base : `${config.base}/`;
    },
    generateBundle(_options, bundle) {
      const settings = siteSettings(env);
      for (const name of sitePageNames)
        this.emitFile({
          type: "asset",
          fileName: name,
          source: renderSitePage(readSiteTemplate(name), settings, base),
        });
      // The application's style sheet names most of these faces already: each file is written once.
      for (const { file } of siteFonts) {
        const fileName = `fonts/${file}`;
        if (!(fileName in bundle)) this.emitFile({ type: "asset", fileName, source: readFileSync(siteFontFile(file)) });
      }
    },
  };
}

/** The faces the first screen draws with (sign-in, loading and Today): fetched with the page, not after its styles. */
export const firstScreenFaces = [
  "jost-latin-wght-normal.woff2",
  "dm-mono-latin-400-normal.woff2",
  "playfair-display-latin-wght-normal.woff2",
];

/** Preloads the first screen's faces from the page shell. */
export function firstScreenFonts(): Plugin {
  let base = "/";
  return {
    name: "vantry-first-screen-fonts",
    apply: "build",
    configResolved(config) {
      base = config.base.endsWith("/") ? config.base : `${config.base}/`;
    },
    transformIndexHtml: () =>
      firstScreenFaces.map((file) => ({
        tag: "link",
        attrs: { rel: "preload", href: `${base}fonts/${file}`, as: "font", type: "font/woff2", crossorigin: "" },
        injectTo: "head" as const,
      })),
  };
}
