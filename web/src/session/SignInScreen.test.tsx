import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeBackend, resetFakeBackend } from "../backend/testing/fakeSessionBackend";

vi.mock("../backend/backendClient", async () => ({
  backendClient: (await import("../backend/testing/fakeSessionBackend")).fakeBackend,
}));

import { SignInScreen } from "./SignInScreen";
import { CODE_TRIES, refusalText } from "./refusals";

const { auth } = fakeBackend;

beforeEach(() => {
  resetFakeBackend();
  window.sessionStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function submitAddress(address: string) {
  fireEvent.change(screen.getByLabelText("Email address"), { target: { value: address } });
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: "Send sign-in link" }));
  });
}

describe("SignInScreen form", () => {
  it("sends the trimmed address with the page origin as the return address, then confirms", async () => {
    render(<SignInScreen />);
    expect(document.activeElement).toBe(screen.getByLabelText("Email address"));
    await submitAddress("  ada@example.com  ");
    expect(auth.signInWithOtp).toHaveBeenCalledWith({
      email: "ada@example.com",
      options: { emailRedirectTo: window.location.origin },
    });
    expect(screen.getByText("Check your email — we sent a sign-in link to")).toBeTruthy();
    expect(screen.getByTestId("sent-address").textContent).toBe("ada@example.com");
  });

  it("does nothing for a blank address", async () => {
    render(<SignInScreen />);
    await submitAddress("   ");
    expect(auth.signInWithOtp).not.toHaveBeenCalled();
  });

  it("shows Sending… and disables the button while the request runs", async () => {
    const pending = deferred<{ error: null }>();
    auth.signInWithOtp.mockReturnValueOnce(pending.promise);
    render(<SignInScreen />);
    await submitAddress("ada@example.com");
    const button = screen.getByRole("button", { name: "Sending…" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    await act(async () => pending.resolve({ error: null }));
    expect(screen.getByText("Send it again")).toBeTruthy();
  });

  it.each([
    [
      "the error's own message",
      { data: {}, error: { message: "email rate limit exceeded" } },
      "email rate limit exceeded",
    ],
    [
      "the fallback for an empty message",
      { data: {}, error: { message: "" } },
      "Couldn't send that link — check the email address and try again.",
    ],
  ])("a rejected send shows %s and stays on the form", async (_label, answer, shown) => {
    auth.signInWithOtp.mockResolvedValueOnce(answer);
    render(<SignInScreen />);
    await submitAddress("ada@example.com");
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(screen.getByRole("button", { name: "Send sign-in link" })).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith("signInWithOtp failed:", answer.error);
  });

  it("a request that throws without a message shows the fallback", async () => {
    auth.signInWithOtp.mockRejectedValueOnce(new TypeError(""));
    render(<SignInScreen />);
    await submitAddress("ada@example.com");
    expect(screen.getByRole("alert").textContent).toBe(
      "Couldn't send that link — check the email address and try again.",
    );
  });

  it("shows a notice it is given, and clears it on the next send", async () => {
    render(<SignInScreen notice="That sign-in link has expired." />);
    expect(screen.getByRole("alert").textContent).toBe("That sign-in link has expired.");
    await submitAddress("ada@example.com");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("SignInScreen confirmation", () => {
  it("keeps the typed address when going back with Use a different email", async () => {
    render(<SignInScreen />);
    await submitAddress("ada@example.com");
    fireEvent.click(screen.getByText("Use a different email"));
    expect((screen.getByLabelText("Email address") as HTMLInputElement).value).toBe("ada@example.com");
  });

  it("two quick resends keep the tick for 4 seconds after the last one", async () => {
    vi.useFakeTimers();
    render(<SignInScreen />);
    await submitAddress("ada@example.com");

    await act(async () => {
      fireEvent.click(screen.getByText("Send it again"));
    });
    expect(screen.getByText("Sent again ✓")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(3000));

    const second = deferred<{ error: null }>();
    auth.signInWithOtp.mockReturnValueOnce(second.promise);
    await act(async () => {
      fireEvent.click(screen.getByText("Sent again ✓"));
    });
    expect(screen.queryByText("Sent again ✓")).toBeNull();
    await act(async () => second.resolve({ error: null }));
    expect(screen.getByText("Sent again ✓")).toBeTruthy();

    // The first resend's timer would have ended the tick here.
    await act(async () => vi.advanceTimersByTime(3900));
    expect(screen.getByText("Sent again ✓")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(200));
    expect(screen.getByText("Send it again")).toBeTruthy();
    expect(auth.signInWithOtp).toHaveBeenCalledTimes(3);
  });

  it("a failed resend shows its message and no tick", async () => {
    render(<SignInScreen />);
    await submitAddress("ada@example.com");
    auth.signInWithOtp.mockResolvedValueOnce({ data: {}, error: { message: "email rate limit exceeded" } });
    await act(async () => {
      fireEvent.click(screen.getByText("Send it again"));
    });
    expect(screen.getByRole("alert").textContent).toBe("email rate limit exceeded");
    expect(screen.getByText("Send it again")).toBeTruthy();
  });

  it("signs in with the mailed code: digits only, six needed, sent as an email OTP", async () => {
    render(<SignInScreen />);
    await submitAddress(" ada@example.com ");
    const field = screen.getByLabelText("Code from the email") as HTMLInputElement;
    const button = screen.getByRole("button", { name: "Sign in with code" }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: "12a 34" } });
    expect(field.value).toBe("1234");
    expect(button.disabled).toBe(true);
    fireEvent.change(field, { target: { value: "123456" } });
    expect(button.disabled).toBe(false);
    await act(async () => {
      fireEvent.click(button);
    });
    expect(auth.verifyOtp).toHaveBeenCalledWith({ email: "ada@example.com", token: "123456", type: "email" });
  });

  it("a rejected code says so and keeps the code for another try", async () => {
    const rejection = { message: "Token has expired or is invalid", code: "otp_expired" };
    auth.verifyOtp.mockResolvedValueOnce({ data: {}, error: rejection });
    render(<SignInScreen />);
    await submitAddress("ada@example.com");
    fireEvent.change(screen.getByLabelText("Code from the email"), { target: { value: "654321" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Sign in with code" }));
    });
    expect(screen.getByRole("alert").textContent).toBe(
      "That code didn't work — check the email or send yourself a new one.",
    );
    expect((screen.getByLabelText("Code from the email") as HTMLInputElement).value).toBe("654321");
    expect(console.error).toHaveBeenCalledWith("verifyOtp failed:", rejection);
  });
});

describe("SignInScreen refusals the user has to wait out or work around", () => {
  const limited = (code: string) => ({
    data: {},
    error: { name: "AuthApiError", message: "rate limit exceeded", status: 429, code },
  });

  it.each([
    ["too many mails", "over_email_send_rate_limit", refusalText.tooManyMails],
    ["too many requests", "over_request_rate_limit", refusalText.tooManyRequests],
  ])("a send refused for %s says to wait, on the form and on a resend", async (_label, code, shown) => {
    auth.signInWithOtp.mockResolvedValueOnce(limited(code));
    render(<SignInScreen />);
    await submitAddress("ada@example.com");
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(screen.getByRole("button", { name: "Send sign-in link" })).toBeTruthy();

    await submitAddress("ada@example.com");
    auth.signInWithOtp.mockResolvedValueOnce(limited(code));
    await act(async () => {
      fireEvent.click(screen.getByText("Send it again"));
    });
    expect(screen.getByRole("alert").textContent).toBe(shown);
  });

  async function tryCode(code: string) {
    fireEvent.change(screen.getByLabelText("Code from the email"), { target: { value: code } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Sign in with code" }));
    });
    return screen.getByRole("alert").textContent;
  }

  it("after the last wrong try the code is called spent and the link offered; a new mail starts afresh", async () => {
    auth.verifyOtp.mockResolvedValue({
      data: {},
      error: { message: "Token has expired or is invalid", status: 403, code: "otp_expired" },
    });
    render(<SignInScreen />);
    await submitAddress("ada@example.com");
    const shown = [];
    for (let i = 0; i < CODE_TRIES; i += 1) shown.push(await tryCode(String(100000 + i)));
    expect(
      shown.slice(0, -1).every((t) => t === "That code didn't work — check the email or send yourself a new one."),
    ).toBe(true);
    expect(shown.at(-1)).toBe(refusalText.codeSpent);
    expect(await tryCode("222222")).toBe(refusalText.codeSpent);

    await act(async () => {
      fireEvent.click(screen.getByText("Send it again"));
    });
    expect(await tryCode("333333")).toBe("That code didn't work — check the email or send yourself a new one.");
  });

  it("a code refused for too many tries says to wait or use the link", async () => {
    auth.verifyOtp.mockResolvedValueOnce(limited("over_request_rate_limit"));
    render(<SignInScreen />);
    await submitAddress("ada@example.com");
    expect(await tryCode("123456")).toBe(refusalText.tooManyCodeTries);
  });
});

describe("SignInScreen after a reload", () => {
  it("offers the code entry again for the address a code was mailed to, until it expires", async () => {
    const now = vi.spyOn(Date, "now");
    now.mockReturnValue(1_000_000);
    render(<SignInScreen />);
    await submitAddress(" ada@example.com ");
    cleanup();
    now.mockReturnValue(1_000_000 + 30 * 60 * 1000);
    render(<SignInScreen />);
    expect(screen.getByTestId("sent-address").textContent).toBe("ada@example.com");
    fireEvent.change(screen.getByLabelText("Code from the email"), { target: { value: "123456" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Sign in with code" }));
    });
    expect(auth.verifyOtp).toHaveBeenCalledWith({ email: "ada@example.com", token: "123456", type: "email" });
    expect(auth.signInWithOtp).toHaveBeenCalledTimes(1);
    // Signed in: a later visit starts at the address form.
    cleanup();
    render(<SignInScreen />);
    expect(screen.getByLabelText("Email address")).toBeTruthy();
  });

  it.each([
    ["the code has expired", 61 * 60 * 1000, false],
    ["the user chose another address", 1000, true],
  ])("starts at the address form when %s", async (_, later, differentEmail) => {
    const now = vi.spyOn(Date, "now");
    now.mockReturnValue(5_000_000);
    render(<SignInScreen />);
    await submitAddress("ada@example.com");
    if (differentEmail) fireEvent.click(screen.getByRole("button", { name: "Use a different email" }));
    cleanup();
    now.mockReturnValue(5_000_000 + later);
    render(<SignInScreen />);
    expect(screen.getByLabelText("Email address")).toBeTruthy();
    expect(screen.queryByLabelText("Code from the email")).toBeNull();
  });

  it("a failed send keeps nothing", async () => {
    auth.signInWithOtp.mockResolvedValueOnce({ data: {}, error: { message: "over limit" } });
    render(<SignInScreen />);
    await submitAddress("ada@example.com");
    cleanup();
    render(<SignInScreen />);
    expect(screen.getByLabelText("Email address")).toBeTruthy();
  });
});
