import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, factor, fakeBackend, resetFakeBackend } from "../backend/testing/fakeSessionBackend";

vi.mock("../backend/backendClient", async () => ({
  backendClient: (await import("../backend/testing/fakeSessionBackend")).fakeBackend,
}));

import { TwoFactorCard } from "./TwoFactorCard";
import { qrImageSrc } from "./factors";
import { refusalText } from "./refusals";

const { mfa } = fakeBackend.auth;
const qr = 'data:image/svg+xml;utf-8,<svg xmlns="http://www.w3.org/2000/svg"><rect fill="#000"/></svg>';

function listed(...factors: ReturnType<typeof factor>[]) {
  return { data: { all: factors }, error: null };
}

beforeEach(() => {
  resetFakeBackend();
  mfa.enroll.mockResolvedValue({
    data: { id: "new", type: "totp", totp: { qr_code: qr, secret: "JBSWY3DPEHPK3PXP", uri: "" } },
    error: null,
  });
  mfa.challenge.mockResolvedValue({ data: { id: "c1" }, error: null });
  mfa.verify.mockResolvedValue({ data: {}, error: null });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function mountCard() {
  await act(async () => {
    render(<TwoFactorCard />);
  });
}

async function click(text: string) {
  await act(async () => {
    fireEvent.click(screen.getByText(text));
  });
}

async function startSetup() {
  await mountCard();
  await click("Set up two-factor");
}

describe("TwoFactorCard", () => {
  it("shows Loading… until the factor list answers", async () => {
    const answer = deferred<ReturnType<typeof listed>>();
    mfa.listFactors.mockReturnValueOnce(answer.promise);
    await mountCard();
    expect(screen.getByText("Loading…")).toBeTruthy();
    await act(async () => answer.resolve(listed(factor("f1", "verified"))));
    expect(screen.getByText("Enabled")).toBeTruthy();
  });

  it.each([
    ["an error answer", () => mfa.listFactors.mockResolvedValueOnce({ data: null, error: { message: "x" } })],
    ["a rejected call", () => mfa.listFactors.mockRejectedValueOnce(new TypeError("Failed to fetch"))],
  ])("a factor list that cannot be read (%s) is logged and offers set-up", async (_label, arrange) => {
    arrange();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await mountCard();
    expect(screen.getByText("Set up two-factor")).toBeTruthy();
    expect(logged.mock.calls[0][0]).toBe("list factors failed:");
  });

  it("set-up removes unfinished factors before enrolling, then shows the QR code and secret", async () => {
    mfa.listFactors.mockResolvedValue(listed(factor("stale-1", "unverified"), factor("stale-2", "unverified")));
    mfa.unenroll.mockResolvedValueOnce({ data: null, error: { message: "gone" } });
    await startSetup();
    expect(mfa.unenroll.mock.calls).toEqual([[{ factorId: "stale-1" }], [{ factorId: "stale-2" }]]);
    expect(mfa.enroll).toHaveBeenCalledWith({ factorType: "totp" });
    expect(mfa.unenroll.mock.invocationCallOrder[1]).toBeLessThan(mfa.enroll.mock.invocationCallOrder[0]);
    const image = screen.getByAltText("Scan with your authenticator app") as HTMLImageElement;
    expect(image.getAttribute("src")).toBe(qrImageSrc(qr));
    expect(screen.getByText("JBSWY3DPEHPK3PXP")).toBeTruthy();
  });

  it("a failed start shows its message and keeps the set-up button", async () => {
    mfa.enroll.mockResolvedValueOnce({ data: null, error: { message: "x" } });
    await startSetup();
    expect(screen.getByRole("alert").textContent).toBe("Couldn't start setup — try again.");
    expect(screen.getByText("Set up two-factor")).toBeTruthy();
  });

  it("a wrong code keeps the QR code and the code; the right one enables", async () => {
    await startSetup();
    const field = screen.getByLabelText("Code from your authenticator app") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "12x3456" } });
    expect(field.value).toBe("123456");
    mfa.verify.mockResolvedValueOnce({ data: null, error: { message: "Invalid TOTP code entered" } });
    await click("Verify & enable");
    expect(screen.getByRole("alert").textContent).toBe(
      "That code didn't match — check your authenticator app and try again.",
    );
    expect(screen.getByAltText("Scan with your authenticator app")).toBeTruthy();
    expect(field.value).toBe("123456");

    mfa.listFactors.mockResolvedValue(listed(factor("new", "verified")));
    await click("Verify & enable");
    expect(mfa.verify).toHaveBeenLastCalledWith({ factorId: "new", challengeId: "c1", code: "123456" });
    expect(screen.getByText("Enabled")).toBeTruthy();
  });

  it("a failed challenge shows its message", async () => {
    await startSetup();
    fireEvent.change(screen.getByLabelText("Code from your authenticator app"), { target: { value: "123456" } });
    mfa.challenge.mockResolvedValueOnce({ data: null, error: { message: "x" } });
    await click("Verify & enable");
    expect(screen.getByRole("alert").textContent).toBe("Something went wrong — try again.");
  });

  it("Cancel removes the pending factor without waiting and returns to the set-up text", async () => {
    await startSetup();
    mfa.unenroll.mockReturnValueOnce(new Promise(() => {}));
    await click("Cancel");
    expect(mfa.unenroll).toHaveBeenLastCalledWith({ factorId: "new" });
    expect(screen.getByText("Set up two-factor")).toBeTruthy();
  });

  it.each([
    ["declined", false],
    ["confirmed", true],
  ])("Turn off, %s", async (_label, confirmed) => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(confirmed);
    mfa.listFactors.mockResolvedValueOnce(listed(factor("f1", "verified")));
    await mountCard();
    await click("Turn off");
    expect(confirm).toHaveBeenCalledWith(
      "Turn off two-factor authentication? Signing in will only need the email link after this.",
    );
    if (!confirmed) {
      expect(mfa.unenroll).not.toHaveBeenCalled();
      expect(screen.getByText("Enabled")).toBeTruthy();
    } else {
      expect(mfa.unenroll).toHaveBeenCalledWith({ factorId: "f1" });
      expect(screen.getByText("Set up two-factor")).toBeTruthy();
    }
  });

  it("a failed turn-off keeps the factor and says so", async () => {
    vi.spyOn(window, "confirm").mockReturnValue(true);
    mfa.listFactors.mockResolvedValue(listed(factor("f1", "verified")));
    mfa.unenroll.mockResolvedValueOnce({ data: null, error: { message: "x" } });
    await mountCard();
    await click("Turn off");
    expect(screen.getByRole("alert").textContent).toBe("Couldn't turn it off — try again.");
    expect(screen.getByText("Enabled")).toBeTruthy();
  });
});

describe("TwoFactorCard when another session turned a factor on", () => {
  const owed = {
    data: null,
    error: { name: "AuthApiError", message: "AAL2 required", status: 403, code: "insufficient_aal" },
  };

  it.each([
    ["the enrolment", () => mfa.enroll.mockResolvedValueOnce(owed), false],
    ["the challenge", () => mfa.challenge.mockResolvedValueOnce(owed), true],
    ["the verification", () => mfa.verify.mockResolvedValueOnce(owed), true],
  ])("a refusal of %s says how to change it and shows the factor now on", async (_label, arrange, verifies) => {
    if (!verifies) arrange();
    await startSetup();
    if (verifies) {
      arrange();
      fireEvent.change(screen.getByLabelText("Code from your authenticator app"), { target: { value: "123456" } });
      mfa.listFactors.mockResolvedValue(listed(factor("theirs", "verified")));
      await click("Verify & enable");
    }
    expect(screen.getByRole("alert").textContent).toBe(refusalText.factorOnElsewhere);
    expect(screen.queryByAltText("Scan with your authenticator app")).toBeNull();
    expect(mfa.listFactors.mock.calls.length).toBeGreaterThan(verifies ? 2 : 1);
    if (verifies) expect(screen.getByText("Enabled")).toBeTruthy();
  });
});

describe("qrImageSrc", () => {
  it.each([
    ["an unescaped SVG data address is encoded", qr, `data:image/svg+xml;utf-8,${encodeURIComponent(qr.slice(25))}`],
    [
      "an encoded data address stays",
      "data:image/svg+xml;utf-8,%3Csvg%3E%3C%2Fsvg%3E",
      "data:image/svg+xml;utf-8,%3Csvg%3E%3C%2Fsvg%3E",
    ],
    ["a base64 data address stays", "data:image/svg+xml;base64,PHN2Zz4=", "data:image/svg+xml;base64,PHN2Zz4="],
    ["bare SVG text becomes a data address", "<svg/>", "data:image/svg+xml;utf-8,%3Csvg%2F%3E"],
  ])("%s", (_label, input, output) => {
    expect(qrImageSrc(input)).toBe(output);
  });
});
