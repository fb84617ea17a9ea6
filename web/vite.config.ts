/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

const webRoot = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root: webRoot,
  base: "./",
  // Test builds point this at an empty folder so the settings a local set-up left in web/.env.local
  // cannot leak into a page made for another server.
  envDir: process.env.VANTRY_WEB_ENV_DIR || webRoot,
  plugins: [react()],
  css: { postcss: webRoot },
  build: {
    outDir: fileURLToPath(new URL("../dist", import.meta.url)),
    emptyOutDir: true,
    assetsDir: "assets",
    // Fonts travel inside the one style sheet, so the embedded table keeps its fixed set of files
    // and no font is fetched from anywhere else.
    assetsInlineLimit: (file: string) => (file.endsWith(".woff2") ? true : undefined),
  },
  test: {
    root: webRoot,
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    testTimeout: 20000,
    passWithNoTests: true,
  },
});
