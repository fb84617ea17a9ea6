export { AuthProvider, useAuth } from "./AuthProvider";
export type { AuthContextValue, AuthUser } from "./AuthProvider";
export { authPalette } from "./authPalette";
export { AuthFontStyles } from "./AuthFontStyles";
export { LoadingMark } from "./AuthFrame";
export { SignInScreen } from "./SignInScreen";
export { TwoFactorScreen } from "./TwoFactorScreen";
export { TwoFactorCard } from "./TwoFactorCard";
export { inviteLinkParams } from "./sessionAddress";
