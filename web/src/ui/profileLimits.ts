/** The longest profile texts the database keeps; others see them in groups, chats and cards. */
export const profileNameMaxLength = 100;
export const profileTaglineMaxLength = 200;
// Age is a number field, where maxLength does not apply, and saves without a submit: the text is cut.
export const profileAgeMaxLength = 20;
