// The page's WebSocket to orvenet-sim (/ws): every message from the server goes to the
// handlers given; every action of the page is a message there, carried out by the host
// between two steps. A lost connection is tried again every two seconds.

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
    else if (m.type === "state") handlers.state(m);
    else if (m.type === "reply" && !m.ok) handlers.refused(m.error);
  };
}

export function send(message) {
  if (!ws || ws.readyState !== WebSocket.OPEN) return;
  message.id = nextId++;
  ws.send(JSON.stringify(message));
}
