// @vitest-environment node
// The layers of web/README.md as the lint config enforces them: an import of each kind, linted as if
// it stood in a file of the given folder.
import { beforeAll, describe, expect, it } from "vitest";
import { ESLint } from "eslint";
import { readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";

const repo = fileURLToPath(new URL("../..", import.meta.url));
const eslint = new ESLint({ cwd: repo });

async function refusedImports(file: string, specifier: string): Promise<string[]> {
  const code = `import { x } from "${specifier}";\nexport const y = x;\n`;
  const [result] = await eslint.lintText(code, { filePath: `web/src/${file}` });
  return result.messages.filter((m) => m.ruleId === "no-restricted-imports").map((m) => m.message);
}

// [file, import, refused]
const cases: [string, string, boolean][] = [
  ["ui/x.ts", "../backend/settings", true],
  ["ui/x.ts", "../store/dates", true],
  ["ui/x.ts", "../planner/usePlanner", true],
  ["ui/x.ts", "../shell/App", true],
  ["ui/x.ts", "./theme", false],
  ["store/x.ts", "../backend/settings", true],
  ["store/x.ts", "../profile/useProfile", true],
  ["store/x.ts", "../ui/stateContext", false],
  ["backend/x.ts", "../session/AuthContext", true],
  ["backend/x.ts", "../store/dates", false],
  ["backend/x.ts", "../ui/theme", false],
  ["planner/x.tsx", "../shell/App", true],
  ["planner/deeper/x.tsx", "../../shell/App", true],
  ["planner/x.tsx", "../profile/useProfile", true],
  ["profile/x.tsx", "../planner/usePlanner", false],
  ["planner/x.tsx", "../friends/ShareCard", false],
  ["planner/x.tsx", "../backend/query", false],
  ["ui/x.ts", "../site/sitePages", true],
  ["planner/x.tsx", "../site/sitePages", true],
  ["site/x.ts", "../backend/settings", true],
  ["shell/x.tsx", "../planner/usePlanner", false],
  ["shell/x.tsx", "../store", false],
  ["planner/x.tsx", "./testing/fake", true],
  ["shell/x.tsx", "../testing/renderApp", true],
  ["planner/x.test.tsx", "../testing/renderApp", false],
  ["store/testing/fake.ts", "../../store/client", false],
];

describe("import layers", () => {
  // The first lint loads the TypeScript parser: slow on a loaded machine, so once, before the cases.
  beforeAll(() => refusedImports("ui/x.ts", "./theme"), 120_000);

  it.each(cases)("in %s, import %s: refused %s", async (file, specifier, refused) => {
    expect((await refusedImports(file, specifier)).length > 0).toBe(refused);
  });

  it("every folder of web/src is a layer, a feature or a standalone folder", async () => {
    const configPath = `${repo}/eslint.config.js`;
    const config = await import(/* @vite-ignore */ configPath);
    const known = new Set<string>([
      "shell",
      "testing",
      ...config.lowerLayers,
      ...config.standalone,
      ...Object.keys(config.featureUses),
    ]);
    const folders = readdirSync(new URL(".", import.meta.url), { withFileTypes: true })
      .filter((e) => e.isDirectory())
      .map((e) => e.name);
    expect(folders.filter((f) => !known.has(f))).toEqual([]);
  });
});
