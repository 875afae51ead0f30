// What the live page knows of the run it shows, shared by its modules.

export const $ = (id) => document.getElementById(id);

export const state = {
  frame: null,       // the latest frame, completed (controls, contacts, network)
  windows: new Map(),  // id -> {el, img, version, loading, wanted, info}
  controls: new Map(),  // window id -> its controls as last sent
  ended: [],         // the contacts that ended, the latest CONTACTS_KEPT
  contactsRun: null,
  network: null,     // the network's places as last sent
  prediction: null,  // the latest prediction sent (the frame says whether it holds)
  z: 10,
  run: null,
  series: { t: [], ss: [], sl: [], rs: [], rl: [], sm: [], rm: [], sr: [], rr: [] },
  chartsDirty: false,
  zoom: null,  // [from, to] s of simulation time the user dragged out, or null: the whole run
  timelineKey: "",
  timelineRun: null,
  timelineStart: null,
  predictedEnd: null,  // s: the timeline shows the prediction up to here, or null
  timelineDrawn: 0,
  timelineTimer: null,
  lists: { focus: "", commands: "", scenarios: "" },
};

// The contacts the timeline shows: as many as the server keeps for a page.
export const CONTACTS_KEPT = 300;
