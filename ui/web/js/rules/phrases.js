// Fixed phrases the page composes around numbers and settings.

export function countPhrase(n) {
  return n === 1 ? '1 email' : `${n} emails`;
}

// Under the big number of a count card.
export function matchPhrase(n) {
  return n === 1 ? 'email matches' : 'emails match';
}

const destinations = {
  'user-own-server': 'your own AI server',
  openai: 'OpenAI',
  'managed-service': 'the Velmora AI service, which passes it to OpenAI and keeps nothing',
  other: 'a custom AI endpoint',
};

export function dataDestinationPhrase(destination) {
  return destinations[destination] ?? destinations.other;
}

// "Name <address>", or the bare address when the header carried no name.
export function addressDisplay(address) {
  if (!address) return '';
  return address.name ? `${address.name} <${address.address}>` : address.address;
}

// The sender as a list row shows it: the name, else the address.
export function senderName(address) {
  if (!address) return '';
  return address.name || address.address;
}
