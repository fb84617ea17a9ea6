// The fonts are bundled with the page rather than fetched from a font service.
import "./fonts.css";

// Form controls draw in the theme's colours, never the platform's: the desktop window's web view
// otherwise paints a select white whatever colour its text is. The select's arrow is drawn here in
// its text colour, over whatever background the field sets inline.
// An empty time field shows nothing until it has the focus; a web view may fill it with an example
// time that reads as a value. React keeps the value attribute in step with a controlled input.
const css = `
select,
input[type="date"],
input[type="time"] { -webkit-appearance: none; appearance: none; }
select {
  background-image: linear-gradient(45deg, transparent 50%, currentColor 50%),
    linear-gradient(135deg, currentColor 50%, transparent 50%) !important;
  background-position: calc(100% - 11px) 55%, calc(100% - 7px) 55% !important;
  background-size: 4px 4px, 4px 4px !important;
  background-repeat: no-repeat !important;
  padding-right: 22px !important;
}
input[type="time"][value=""]:not(:focus)::-webkit-datetime-edit { opacity: 0; }
input[type="date"]::-webkit-calendar-picker-indicator,
input[type="time"]::-webkit-calendar-picker-indicator { filter: invert(0.8); }
`;

export function GlobalStyles() {
  return <style data-global-styles="">{css}</style>;
}
