// The page's WebSocket to orvenet-sim (/ws): every message from the server goes to the
// handlers given; every action of the page is a message there, carried out by the host
// between two steps, and every state drawn is acknowledged. A lost connection is tried
// again every two seconds.

let ws = null;
let nextId = 1;

export function connect(handlers) {
  ws = new WebSocket(`ws://${location.host}/ws`);
  ws.onopen = () => handlers.connected(true);
  ws.onclose = () => {
    handlers.connected(false);
    setTimeout(() => connect(handlers), 2000);
  };
  ws.onmessage = (e) => {
    const m = JSON.parse(e.data);
    if (m.type === "hello") handlers.hello(m);
    else if (m.type === "state") {
      handlers.state(m);
      acknowledge(ws, m.seq);
    }
    else if (m.type === "reply" && !m.ok) handlers.refused(m.error);
  };
}

// The server sends the next state only when the page has drawn this one, so a page that
// falls behind gets the latest state, never a queue of old ones. A hidden page draws
// nothing: it still asks for a state a second.
function acknowledge(socket, seq) {
  let sent = false;
  const ack = () => {
    if (sent) return;
    sent = true;
    if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify({ ack: seq }));
  };
  requestAnimationFrame(ack);
  setTimeout(ack, 1000);
}

export function send(message) {
  if (!ws || ws.readyState !== WebSocket.OPEN) return;
  message.id = nextId++;
  ws.send(JSON.stringify(message));
}
