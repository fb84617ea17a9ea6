const css = `
* { scrollbar-width: none; -ms-overflow-style: none; }
*::-webkit-scrollbar { display: none; width: 0; height: 0; }
`;

export function HiddenScrollbarStyles() {
  return <style data-hidden-scrollbars="">{css}</style>;
}
