import { relative } from "node:path";
import type { Reporter, TestModule } from "vitest/node";

// Names every skipped test on a line of its own, so the test command's summary can list them.
export default class SkippedReporter implements Reporter {
  onTestRunEnd(modules: ReadonlyArray<TestModule>) {
    for (const m of modules)
      for (const t of m.children.allTests())
        if (t.result().state === "skipped")
          console.log(`skipped: ${relative(process.cwd(), m.moduleId)} > ${t.fullName}`);
  }
}
