import { errorColor } from "./authPalette";

/** The set-up card's error line; nothing while there is no error. */
export function TwoFactorError({ error }: { error: string }) {
  if (!error) return null;
  return (
    <p className="mt-2 text-sm" style={{ color: errorColor }} role="alert">
      {error}
    </p>
  );
}
