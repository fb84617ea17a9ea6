/** An operation whose feature is not in this build yet: typed as the screens will call it. */
export function unavailable<A extends unknown[], R = void>(name: string, result?: R): (...args: A) => R {
  return () => {
    console.warn(`${name} is not available in this build`);
    return result as R;
  };
}
