// The page's two pictures. The build copies each to assets/ under a content-hashed
// name (never inlined as data: URLs) and these are their addresses.
import appIconUrl from "./app-icon.png";
import heroUrl from "./hero.png";

export { appIconUrl, heroUrl };
