/// <reference types="vitest/config" />
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vite";

// The page is served from assets embedded in the executable, so every address
// is relative ("./assets/…") and the entry is named "main" (main-<hash>.js/.css).
export default defineConfig({
  base: "./",
  plugins: [tailwindcss()],
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Inlined assets would become data: URLs and inline code the security
    // policy does not list; keep every asset a file of its own.
    assetsInlineLimit: 0,
    // The start-up path is one chunk by design; its gzip size is what the budget measures.
    chunkSizeWarningLimit: 1000,
    rollupOptions: {
      input: { main: "index.html" },
      onwarn(warning, warn) {
        // Libraries mark their modules "use client" for server renderers; meaningless here.
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
  test: {
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // Component tests render the real providers; a busy CI machine is slow at it.
    testTimeout: 20_000,
    // Vitest keeps a core for itself by default, which on a two-core machine
    // leaves one worker; the main process is mostly idle while files run.
    maxWorkers: "100%",
    // Each test file imports its libraries afresh; bundled once per run, they
    // are a few files to read instead of hundreds of modules each time.
    deps: { optimizer: { web: { enabled: true }, ssr: { enabled: true } } },
  },
});
