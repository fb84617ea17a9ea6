// A stable React key for an object without an id (a suggestion): the same object keeps its key, so
// a removed row's element goes with it instead of being reused for the row that moves up.
const keys = new WeakMap<object, number>();
let next = 0;

export function objectKey(value: object): number {
  let key = keys.get(value);
  if (key === undefined) {
    key = ++next;
    keys.set(value, key);
  }
  return key;
}
