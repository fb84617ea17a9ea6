// The set-up card's state: whether a verified authenticator exists, and the steps of adding or removing one.
import { useState, type FormEvent } from "react";
import type { Factor } from "@supabase/supabase-js";
import { useRead } from "../backend/query";
import { firstVerifiedTotp } from "./factors";
import { checkCode, enrollTotp, listFactors, unenroll, type EnrolledTotp } from "./mfa";
import { needsSecondFactor, refusalText } from "./refusals";

const startFailed = "Couldn't start setup — try again.";
const challengeFailed = "Something went wrong — try again.";
const verifyFailed = "That code didn't match — check your authenticator app and try again.";
const turnOffFailed = "Couldn't turn it off — try again.";
const turnOffQuestion = "Turn off two-factor authentication? Signing in will only need the email link after this.";

/** The pending set-up: what the user scans or types into the app, and the factor it makes. */
function usePendingSetup() {
  const [qrCode, setQrCode] = useState("");
  const [manualSecret, setManualSecret] = useState("");
  const [pendingFactorId, setPendingFactorId] = useState("");
  const [code, setCode] = useState("");
  const clearSetup = () => {
    setCode("");
    setQrCode("");
    setManualSecret("");
    setPendingFactorId("");
  };
  const show = (enrolled: EnrolledTotp) => {
    setQrCode(enrolled.totp?.qr_code ?? "");
    setManualSecret(enrolled.totp?.secret ?? "");
    setPendingFactorId(enrolled.id);
  };
  return { qrCode, manualSecret, pendingFactorId, code, setCode, clearSetup, show };
}

export function useTwoFactor() {
  const [factorsLoaded, setFactorsLoaded] = useState(false);
  const [verifiedFactor, setVerifiedFactor] = useState<Factor | null>(null);
  const [factorsReload, setFactorsReload] = useState(0);
  const [enrolling, setEnrolling] = useState(false);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const setup = usePendingSetup();

  // A list that cannot be read shows the card as without a factor.
  const settleFactors = (all: readonly Factor[] | undefined) => {
    setVerifiedFactor(firstVerifiedTotp(all));
    setFactorsLoaded(true);
  };
  useRead(
    listFactors,
    { onData: (data) => settleFactors(data?.all), onError: () => settleFactors(undefined), label: "list factors" },
    [factorsReload],
  );

  // Another session turned a factor on meanwhile: this one may change nothing before it passes that
  // factor. The set-up ends (the backend drops its unverified factor) and the list is read again.
  const factorOnElsewhere = () => {
    setEnrolling(false);
    setup.clearSetup();
    setError(refusalText.factorOnElsewhere);
    setFactorsReload((n) => n + 1);
  };

  const startSetup = async () => {
    setError("");
    setBusy(true);
    const enrolled = await enrollTotp();
    setBusy(false);
    if (needsSecondFactor(enrolled.error)) return factorOnElsewhere();
    if (enrolled.error || !enrolled.data) {
      setError(startFailed);
      return;
    }
    setup.show(enrolled.data);
    setEnrolling(true);
  };

  const verifyAndEnable = async (event: FormEvent) => {
    event.preventDefault();
    const token = setup.code.trim();
    if (token.length !== 6 || busy) return;
    setBusy(true);
    setError("");
    const checked = await checkCode(setup.pendingFactorId, token);
    setBusy(false);
    if (checked === "second factor owed") return factorOnElsewhere();
    if (checked !== "verified") {
      setError(checked === "challenge failed" ? challengeFailed : verifyFailed);
      return;
    }
    setEnrolling(false);
    setup.clearSetup();
    setFactorsReload((n) => n + 1);
  };

  const cancel = () => {
    if (setup.pendingFactorId) void unenroll(setup.pendingFactorId);
    setEnrolling(false);
    setup.clearSetup();
    setError("");
  };

  const turnOff = async () => {
    if (!verifiedFactor || !window.confirm(turnOffQuestion)) return;
    setBusy(true);
    setError("");
    const removed = await unenroll(verifiedFactor.id);
    setBusy(false);
    if (removed.error) {
      setError(needsSecondFactor(removed.error) ? refusalText.factorOnElsewhere : turnOffFailed);
      return;
    }
    setFactorsReload((n) => n + 1);
  };

  return { factorsLoaded, verifiedFactor, enrolling, error, busy, setup, startSetup, verifyAndEnable, cancel, turnOff };
}

export type TwoFactor = ReturnType<typeof useTwoFactor>;
