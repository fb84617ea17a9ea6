module.exports = { plugins: { tailwindcss: { config: __dirname + "/tailwind.config.ts" }, autoprefixer: {} } };
