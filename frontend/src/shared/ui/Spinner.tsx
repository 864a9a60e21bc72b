import { LoaderCircle } from "lucide-react";

export function Spinner({ className = "size-4", testId }: { className?: string; testId?: string }) {
  return <LoaderCircle className={`animate-spin ${className}`} aria-hidden="true" data-testid={testId} />;
}
