// This browser's local storage, or nothing where it is blocked (a private window, a sandboxed frame).
export function safeStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}
