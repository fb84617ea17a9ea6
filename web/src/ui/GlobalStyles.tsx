// The fonts are bundled with the page rather than fetched from a font service.
import "./fonts.css";

const css = `
input[type="date"]::-webkit-calendar-picker-indicator,
input[type="time"]::-webkit-calendar-picker-indicator { filter: invert(0.8); }
`;

export function GlobalStyles() {
  return <style data-global-styles="">{css}</style>;
}
