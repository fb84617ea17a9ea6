/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { firstScreenFonts, sitePages } from "./src/site/sitePages.ts";

const webRoot = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig(({ mode }) => ({
  root: webRoot,
  // Absolute addresses, so a page opened at any depth (/a/b) finds its files. A test page served
  // under a sub-path is built with that path as its base (VANTRY_WEB_BASE, e.g. "/e2e/").
  base: process.env.VANTRY_WEB_BASE || "/",
  // The settings a local set-up leaves in web/.env.local belong to that set-up's page only: unit tests
  // and pages built for a test server (VANTRY_WEB_ENV_FILES=0) never read them.
  envDir: mode === "test" || process.env.VANTRY_WEB_ENV_FILES === "0" ? false : webRoot,
  plugins: [react(), sitePages(), firstScreenFonts()],
  css: { postcss: webRoot },
  build: {
    outDir: fileURLToPath(new URL("../dist", import.meta.url)),
    emptyOutDir: true,
    assetsDir: "assets",
    // Fonts are files of their own under /fonts/, named as the static pages name them, so each face is
    // stored once; the style sheet only names them.
    assetsInlineLimit: (file: string) => (file.endsWith(".woff2") ? false : undefined),
    // The libraries in chunks of their own, each under the size warning and cached apart from the app's code.
    rolldownOptions: {
      output: {
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith(".woff2")) ? "fonts/[name][extname]" : "assets/[name]-[hash][extname]",
        codeSplitting: {
          groups: [
            { name: "react", test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/ },
            { name: "backend-client", test: /node_modules[\\/]@supabase[\\/]/ },
            { name: "vendor", test: /node_modules[\\/]/ },
          ],
        },
      },
    },
  },
  test: {
    root: webRoot,
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testing/setup.ts"],
    testTimeout: 20000,
    reporters: ["default", "./src/testing/skippedReporter.ts"],
  },
}));
