import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { factor, fakeBackend, resetFakeBackend } from "../backend/testing/fakeSessionBackend";

vi.mock("../backend/backendClient", async () => ({
  backendClient: (await import("../backend/testing/fakeSessionBackend")).fakeBackend,
}));

import { TwoFactorScreen } from "./TwoFactorScreen";

const { mfa } = fakeBackend.auth;

beforeEach(() => {
  resetFakeBackend();
  mfa.listFactors.mockResolvedValue({
    data: { all: [factor("old", "unverified"), factor("phone", "verified", "phone"), factor("f1", "verified")] },
    error: null,
  });
  mfa.challenge.mockResolvedValue({ data: { id: "c1" }, error: null });
  mfa.verify.mockResolvedValue({ data: {}, error: null });
});
afterEach(cleanup);

const field = () => screen.getByLabelText("Authenticator code") as HTMLInputElement;
const verifyButton = () => screen.getByRole("button", { name: /Verify|Checking…/ }) as HTMLButtonElement;

async function submitCode(code: string) {
  fireEvent.change(field(), { target: { value: code } });
  await act(async () => {
    fireEvent.submit(field().form!);
  });
}

describe("TwoFactorScreen", () => {
  it("keeps only digits; fewer than six keep Verify disabled and Enter does nothing", async () => {
    render(<TwoFactorScreen onVerified={() => {}} />);
    expect(document.activeElement).toBe(field());
    fireEvent.change(field(), { target: { value: " 12-3a4 5" } });
    expect(field().value).toBe("12345");
    expect(verifyButton().disabled).toBe(true);
    await act(async () => {
      fireEvent.submit(field().form!);
    });
    expect(mfa.listFactors).not.toHaveBeenCalled();
    fireEvent.change(field(), { target: { value: "123456" } });
    expect(verifyButton().disabled).toBe(false);
  });

  it("verifies the first verified TOTP factor with a fresh challenge", async () => {
    const onVerified = vi.fn();
    render(<TwoFactorScreen onVerified={onVerified} />);
    await submitCode("123456");
    expect(mfa.challenge).toHaveBeenCalledWith({ factorId: "f1" });
    expect(mfa.verify).toHaveBeenCalledWith({ factorId: "f1", challengeId: "c1", code: "123456" });
    expect(onVerified).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      "no verified factor left",
      () => mfa.listFactors.mockResolvedValue({ data: { all: [factor("old", "unverified")] }, error: null }),
      "Couldn't find your authenticator — try signing in again.",
    ],
    [
      "a failed factor list",
      () => mfa.listFactors.mockResolvedValue({ data: null, error: { message: "x" } }),
      "Couldn't find your authenticator — try signing in again.",
    ],
    [
      "a failed challenge",
      () => mfa.challenge.mockResolvedValue({ data: null, error: { message: "x" } }),
      "Something went wrong — try again.",
    ],
    [
      "a challenge that throws",
      () => mfa.challenge.mockRejectedValue(new Error("offline")),
      "Something went wrong — try again.",
    ],
  ])("%s shows its message and the code stays", async (_label, arrange, message) => {
    arrange();
    const onVerified = vi.fn();
    render(<TwoFactorScreen onVerified={onVerified} />);
    await submitCode("123456");
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(field().value).toBe("123456");
    expect(verifyButton().textContent).toBe("Verify");
    expect(onVerified).not.toHaveBeenCalled();
  });

  it("after a wrong code a right one passes, each with its own challenge", async () => {
    mfa.challenge
      .mockResolvedValueOnce({ data: { id: "c1" }, error: null })
      .mockResolvedValueOnce({ data: { id: "c2" }, error: null });
    mfa.verify.mockResolvedValueOnce({ data: null, error: { message: "Invalid TOTP code entered" } });
    const onVerified = vi.fn();
    render(<TwoFactorScreen onVerified={onVerified} />);
    await submitCode("111111");
    expect(screen.getByRole("alert").textContent).toBe(
      "That code didn't work — check your authenticator app and try again.",
    );
    expect(onVerified).not.toHaveBeenCalled();
    await submitCode("222222");
    expect(mfa.verify).toHaveBeenLastCalledWith({ factorId: "f1", challengeId: "c2", code: "222222" });
    expect(onVerified).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("Sign out signs out through the backend", async () => {
    render(<TwoFactorScreen onVerified={() => {}} />);
    await act(async () => {
      fireEvent.click(screen.getByText("Sign out"));
    });
    expect(fakeBackend.auth.signOut).toHaveBeenCalledWith();
  });
});
