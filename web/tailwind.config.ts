import type { Config } from "tailwindcss";

export default {
  content: [__dirname + "/index.html", __dirname + "/src/**/*.{ts,tsx}"],
  theme: { extend: {} },
  plugins: [],
} satisfies Config;
