import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderApp } from "../testing/renderApp";
import { formatMoney } from "./figures";

const total = (label: string) => screen.getAllByTestId(`total-${label}`).map((e) => e.textContent);
const breakdown = () =>
  within(screen.getByRole("region", { name: "By Category" }))
    .getAllByTestId("category-line")
    .map((line) => [line.textContent, (line.querySelector("[data-testid=category-bar]") as HTMLElement).style.width]);

function add(name: string, amount: string, type?: "Income" | "Expense", category?: string) {
  if (screen.queryByRole("button", { name: "Add a transaction" }))
    fireEvent.click(screen.getByRole("button", { name: "Add a transaction" }));
  fireEvent.change(screen.getByPlaceholderText("What was it?"), { target: { value: name } });
  fireEvent.change(screen.getByPlaceholderText("Amount"), { target: { value: amount } });
  if (type) fireEvent.click(screen.getByRole("button", { name: type }));
  if (category) fireEvent.click(screen.getByRole("button", { name: category }));
  fireEvent.click(screen.getByRole("button", { name: "Add transaction" }));
}

describe("FinanceScreen", () => {
  it("with no entries summarises the example rows, with no entry lines", async () => {
    await renderApp("finance");
    expect(screen.getByText(/^Example — here's what this looks like/)).toBeTruthy();
    expect([total("Income"), total("Expenses"), total("Net")]).toEqual([
      [formatMoney(2400)],
      [formatMoney(2190)],
      [formatMoney(210)],
    ]);
    expect(breakdown().map(([text, width]) => [text, Number(parseFloat(width!).toFixed(2))])).toEqual([
      ["Housing$1200", 100],
      ["Savings$500", 41.67],
      ["Food$310", 25.83],
      ["Fun$96", 8],
      ["Subscriptions$84", 7],
    ]);
    expect(screen.queryByRole("region", { name: "Transactions" })).toBeNull();
    expect(screen.queryByRole("button", { name: /^Delete / })).toBeNull();
  });

  it("entries replace the example: totals in cents, breakdown plain, lines newest first with their signs", async () => {
    await renderApp("finance");
    add("Coffee", "10.1", "Expense", "Food");
    expect(screen.queryByText(/^Example/)).toBeNull();
    add("Lunch", "20.2");
    add("Salary", "1234.5", "Income", "Business");
    // Blank name or empty amount adds nothing; the form stays open with its text.
    add("   ", "5");
    add("Nothing", "");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    add("Free sample", "0", "Expense");
    expect(total("Expenses")).toEqual(["$30.3"]);
    expect(total("Income")).toEqual([formatMoney(1234.5)]);
    expect(total("Net")).toEqual([formatMoney(1204.2)]);
    expect(breakdown()).toEqual([
      ["Food$30.3", "100%"],
      ["Business$0", "0%"],
    ]);
    const lines = within(screen.getByRole("region", { name: "Transactions" }))
      .getAllByTestId("entry-amount")
      .map((e) => e.textContent);
    // All dated today: the order of adding.
    expect(lines).toEqual(["−$10.1", "−$20.2", `+${formatMoney(1234.5)}`, "−$0"]);
    fireEvent.click(screen.getByRole("button", { name: "Delete Coffee" }));
    expect(total("Expenses")).toEqual(["$20.2"]);
  });

  it("only income: no breakdown, expenses $0", async () => {
    await renderApp("finance");
    add("Gift", "50", "Income");
    expect(total("Expenses")).toEqual(["$0"]);
    expect(screen.queryByRole("region", { name: "By Category" })).toBeNull();
  });
});
