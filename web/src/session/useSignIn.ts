// The sign-in screen's state: the address, the mail sent or not, the typed code and the error line.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { sendSignInLink, verifyEmailCode } from "./emailSignIn";
import { forgetCodeSent, pendingCodeAddress, rememberCodeSent } from "./pendingCode";
import { codeRefusal, sendRefusal } from "./refusals";

const sendFallback = "Couldn't send that link — check the email address and try again.";
const codeFailed = "That code didn't work — check the email or send yourself a new one.";
const resentTickMs = 4000;

function messageOf(error: unknown): string {
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string" && message.trim()) return message;
  }
  return "";
}

/** "Sent again ✓" for a while after a resend; a newer resend starts the while afresh. */
function useResentTick() {
  const [resent, setResent] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stop = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const clear = () => {
    setResent(false);
    stop();
  };
  const show = () => {
    setResent(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setResent(false);
    }, resentTickMs);
  };
  return { resent, clear, show };
}

export function useSignIn(notice: string) {
  // A code mailed before a reload of this tab can still be typed in.
  const [resumed] = useState(pendingCodeAddress);
  const [email, setEmail] = useState(resumed ?? "");
  const [sent, setSent] = useState(resumed !== null);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState(notice);
  const [code, setCode] = useState("");
  const [verifying, setVerifying] = useState(false);
  // Failed tries of the code of the mail last sent: past the server's limit that code is spent.
  const codeTries = useRef(0);
  const tick = useResentTick();

  useEffect(() => {
    if (notice) setError(notice);
  }, [notice]);

  const sendLink = async (address: string): Promise<boolean> => {
    setSending(true);
    setError("");
    const failure = await sendSignInLink(address);
    setSending(false);
    if (failure) {
      setError(sendRefusal(failure) ?? (messageOf(failure) || sendFallback));
      return false;
    }
    codeTries.current = 0;
    rememberCodeSent(address);
    return true;
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const address = email.trim();
    if (!address) return;
    if (await sendLink(address)) setSent(true);
  };

  const resend = async () => {
    tick.clear();
    if (await sendLink(email.trim())) tick.show();
  };

  // The mail also carries a 6-digit code: it completes sign-in where the link cannot come back,
  // such as inside the desktop window.
  const verifyCode = async (event: FormEvent) => {
    event.preventDefault();
    const token = code.trim();
    if (token.length !== 6 || verifying) return;
    setVerifying(true);
    setError("");
    const failure = await verifyEmailCode(email.trim(), token);
    setVerifying(false);
    if (failure) {
      codeTries.current += 1;
      setError(codeRefusal(failure, codeTries.current) ?? codeFailed);
    }
    // On success the backend client reports the new session and the provider moves on.
    else forgetCodeSent();
  };

  const chooseAnotherEmail = () => {
    forgetCodeSent();
    setSent(false);
    setError("");
    setCode("");
  };

  return {
    email,
    setEmail,
    sent,
    sending,
    error,
    resent: tick.resent,
    code,
    setCode,
    verifying,
    submit,
    resend,
    verifyCode,
    chooseAnotherEmail,
  };
}

export type SignIn = ReturnType<typeof useSignIn>;
