/** The longest profile texts the database keeps; others see them in groups, chats and cards. */
export const profileNameMaxLength = 100;
export const profileTaglineMaxLength = 200;
