// The episode a drama file belongs to, read from its path.
const episodeToken = /(?:^|[/_\- ])(?:ep|episode) *0*(\d{1,3})(?!\d)/;
const chineseEpisode = /第 *(\d{1,3}) *集/;
const partToken = /(?:^|[/_\- ])part *0*(\d{1,3})(?!\d)/;

export function episodeNumberOf(path: string): number | null {
  const lower = path.replace(/\\/g, "/").toLowerCase();
  for (const pattern of [episodeToken, chineseEpisode, partToken]) {
    const match = pattern.exec(lower);
    if (match) return Number(match[1]);
  }
  return null;
}

export const episodeKey = (n: number): string => `EP${String(n).padStart(2, "0")}`;
