import { QueryClientProvider } from "@tanstack/react-query";
import { StrictMode } from "react";
import { MirevakAuthProvider } from "../account/AuthProvider";
import { TurnEventProvider } from "../chat/turn/TurnEventProvider";
import { MessageProviders } from "../notifications/MessageProviders";
import { App } from "./App";
import { AppToaster } from "./AppToaster";
import { queryClient } from "./queryClient";
import { RendererCrashBoundary } from "./RendererCrashBoundary";
import { ThemeProvider } from "../shared/theme/ThemeProvider";
import { UnsavedEditQuestion } from "../shared/ui/UnsavedEditQuestion";
import { UpdateProvider } from "./update/UpdateProvider";

/** The page-wide providers, outer to inner, around the root and the toasts. */
export function Root() {
  return (
    <StrictMode>
      <RendererCrashBoundary>
        <QueryClientProvider client={queryClient}>
          <ThemeProvider defaultTheme="system" storageKey="app-theme">
            <UpdateProvider>
              <MirevakAuthProvider>
                <MessageProviders>
                  <TurnEventProvider>
                    <App />
                    <AppToaster />
                    <UnsavedEditQuestion />
                  </TurnEventProvider>
                </MessageProviders>
              </MirevakAuthProvider>
            </UpdateProvider>
          </ThemeProvider>
        </QueryClientProvider>
      </RendererCrashBoundary>
    </StrictMode>
  );
}
