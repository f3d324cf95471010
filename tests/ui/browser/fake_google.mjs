// The standalone fake Google server (FAKE_GOOGLE_SERVER, set by ctest), its settings for
// Velmora and its control endpoint.
import { startProgram, stop } from './harness.mjs';

// Starts the server with a seed ("demo" or a number of generated messages).
export async function startFakeGoogle(seed) {
  const program = process.env.FAKE_GOOGLE_SERVER;
  if (!program) throw new Error('FAKE_GOOGLE_SERVER must name the built program');
  const server = startProgram(program, ['--seed', String(seed)], {}, /^http:\/\/\S+/);
  const url = await server.found;
  const control = async (path, body) => {
    const response = await fetch(`${url}/fake/${path}`, body === undefined ? {} : { method: 'POST', body: JSON.stringify(body) });
    if (!response.ok) throw new Error(`${path}: ${await response.text()}`);
    return response.json();
  };
  // After its address the program prints the settings that point Velmora at it.
  while (!server.output.text.includes('VELMORA_GOOGLE_REVOKE_BASE_URL=')) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const env = Object.fromEntries([...server.output.text.matchAll(/^(VELMORA_\w+)=(.*)$/gm)].map((m) => [m[1], m[2]]));
  return {
    url,
    env,
    output: server.output,
    state: () => control('state'),
    answerSignInsWith: (answer) => control('authorization', { answer }),
    // As when the person removes Velmora's access at Google: every token is refused.
    removeAccess: () => control('remove-access', {}),
    close: () => stop(server.child),
  };
}
