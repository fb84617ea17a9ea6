import { afterEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";

// A loaded machine (the whole test run shares it) can take more than the default second to render.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
  // Tests of the tooling run without a page.
  globalThis.window?.localStorage.clear();
});
