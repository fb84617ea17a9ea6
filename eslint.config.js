// Lint for the front end: the TypeScript rules, the React hooks rules and the layers of web/README.md.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import comments from "@eslint-community/eslint-plugin-eslint-comments/configs";

// The layers below the features, top to bottom: each imports only the ones after it.
export const lowerLayers = ["backend", "store", "ui"];

// Each feature folder and the other features it may import. No two features import each other,
// so a feature's code moves or goes without pulling its importers along.
export const featureUses = {
  ai: [],
  chat: ["friends", "lists", "profile", "session"],
  finance: [],
  friends: ["profile", "session", "sharing"],
  groups: ["planner", "profile", "session"],
  help: ["session"],
  lists: ["finance", "planner", "profile", "session", "sharing", "trips"],
  notifications: ["session"],
  planner: ["friends", "notifications"],
  profile: ["planner", "session", "themes"],
  session: [],
  settings: ["session"],
  sharing: ["session"],
  themes: [],
  trips: ["ai", "planner", "profile", "sharing"],
};

// Outside the layers: the build's static-page plugin, which the page never imports.
export const standalone = ["site"];
const features = Object.keys(featureUses);

for (const [feature, uses] of Object.entries(featureUses)) {
  for (const other of uses) {
    if (!(other in featureUses)) throw new Error(`eslint.config.js: ${feature} uses unknown feature ${other}`);
    if (featureUses[other].includes(feature))
      throw new Error(`eslint.config.js: ${feature} and ${other} use each other`);
  }
}

/** A pattern refusing relative imports of the given top folders of web/src. */
function folders(names, message) {
  return { regex: `^(\\.\\./)+(${names.join("|")})(/|$)`, message };
}

const testingPattern = {
  regex: "(^|/)testing(/|$)",
  message: "testing/ holds test helpers: only tests and other test helpers import it.",
};

/** The import rule of one folder of web/src: the folders it may not import, and never testing/. */
function zone(folder, patterns) {
  return {
    files: [`web/src/${folder}/**/*.{ts,tsx}`],
    ignores: ["web/src/**/*.test.{ts,tsx}", "web/src/**/testing/**"],
    rules: { "no-restricted-imports": ["error", { patterns: [...patterns, testingPattern] }] },
  };
}

const zones = [
  zone("shell", []),
  ...features.map((feature) =>
    zone(feature, [
      folders(["shell"], "A feature never imports shell/: the shell puts the features together."),
      folders(standalone, `${standalone.join(", ")}: part of the build, not of the page.`),
      folders(
        features.filter((f) => f !== feature && !featureUses[feature].includes(f)),
        `${feature}/ may import only these features (featureUses in eslint.config.js): ${featureUses[feature].join(", ") || "none"}.`,
      ),
    ]),
  ),
  ...lowerLayers.map((layer, i) =>
    zone(layer, [
      folders(
        ["shell", ...features, ...lowerLayers.slice(0, i + 1).filter((l) => l !== layer), ...standalone],
        i + 1 < lowerLayers.length
          ? `${layer}/ imports only the layers below it: ${lowerLayers.slice(i + 1).join(", ")}.`
          : `${layer}/ is the bottom layer: it imports no other folder of web/src.`,
      ),
    ]),
  ),
  ...standalone.map((folder) =>
    zone(folder, [folders(["shell", ...features, ...lowerLayers], `${folder}/ imports no other folder of web/src.`)]),
  ),
];

export default tseslint.config(
  { ignores: ["dist/**", "build/**", "node_modules/**"] },
  {
    files: ["web/src/**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    plugins: { "react-hooks": reactHooks, ...comments.recommended.plugins },
    languageOptions: { globals: { ...globals.browser } },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      ...reactHooks.configs.recommended.rules,
      // A rule switched off in place says why on the same line ("-- reason").
      "@eslint-community/eslint-comments/require-description": ["error", { ignore: [] }],
      "@eslint-community/eslint-comments/no-unlimited-disable": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      // A component or hook stays small: a screen is its sections, a hook one concern.
      "max-lines-per-function": ["error", { max: 150, skipBlankLines: false, skipComments: false }],
    },
  },
  ...zones,
  {
    // A test's describe block gathers its cases; its length is no design.
    files: ["web/src/**/*.test.{ts,tsx}"],
    rules: { "max-lines-per-function": "off" },
  },
);
