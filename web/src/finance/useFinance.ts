// Adding and deleting transactions; the transactions themselves are a collection of the store.
import type { Dispatch, SetStateAction } from "react";
import type { DateKey } from "../store/dates";
import type { Transaction } from "../store/mappers";
import { stateContext } from "../ui/stateContext";
import * as ops from "./operations";

export interface UseFinanceOptions {
  setTransactions: Dispatch<SetStateAction<Transaction[]>>;
  today: DateKey;
}

export function useFinance({ setTransactions, today }: UseFinanceOptions) {
  return {
    addTransaction: (name: string, amount: string | number, type: string, category: string, date?: DateKey) => {
      const entry = ops.newTransaction(name, amount, type, category, date, today);
      setTransactions((prev) => [...prev, entry]);
    },
    deleteTransaction: (transactionId: string) => setTransactions((prev) => ops.deleteTransaction(prev, transactionId)),
  };
}

export type Finance = ReturnType<typeof useFinance>;

/** The one finance state of the signed-in app, provided by the shell. */
export const [FinanceProvider, useFinanceState] = stateContext<Finance>("Finance");
