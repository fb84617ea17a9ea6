import { createContext, createElement, useContext, type ReactNode } from "react";

/**
 * A context for one piece of state the shell owns and screens read: its provider and its reader.
 * Reading it outside the provider is a programming error, so it throws instead of handing back null.
 */
export function stateContext<T>(name: string) {
  const Context = createContext<T | null>(null);
  Context.displayName = name;
  function Provider({ value, children }: { value: T; children?: ReactNode }) {
    return createElement(Context.Provider, { value }, children);
  }
  function useValue(): T {
    const value = useContext(Context);
    if (value === null) throw new Error(`${name} is read outside its provider`);
    return value;
  }
  return [Provider, useValue] as const;
}
